<profile>
	<header>
		<id><![CDATA[Grey 300]]></id>
		<driverversion>01000000</driverversion>
		<family>simduplex1</family>
		<group>profilenormalsave</group>
		<readonly>false</readonly>
		<hidden>false</hidden>
		<profileid>20240301090000001</profileid>
		<graphicfilename><![CDATA[bitonaldocument.png]]></graphicfilename>
		<l_en_usa><![CDATA[Grey 300]]></l_en_usa>
		<l_de_deu><![CDATA[Grau 300]]></l_de_deu>
	</header>
	<database>
		<d i='contrast'>
			<fb00>20</fb00>
			<rb00>20</rb00>
			<fc00>20</fc00>
			<rc00>20</rc00>
		</d>
		<d i='imageformat'>
			<fb00>bw</fb00>
			<rb00>bw</rb00>
			<fc00>gray_8</fc00>
			<rc00>gray_8</rc00>
		</d>
		<d i='imageresolutionx'>
			<fb00>300_dpi</fb00>
			<rb00>300_dpi</rb00>
			<fc00>300_dpi</fc00>
			<rc00>300_dpi</rc00>
		</d>
	</database>
</profile>
