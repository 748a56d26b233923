<profile>
	<header>
		<id><![CDATA[Colour 200]]></id>
		<driverversion>01000000</driverversion>
		<family>simduplex1</family>
		<group>profilenormalsave</group>
		<readonly>false</readonly>
		<hidden>false</hidden>
		<profileid>20240301090000000</profileid>
		<graphicfilename><![CDATA[colordocument.png]]></graphicfilename>
		<l_en_usa><![CDATA[Colour 200]]></l_en_usa>
		<l_de_deu><![CDATA[Farbe 200]]></l_de_deu>
	</header>
	<database>
		<d i='contrast'>
			<fb00>0</fb00>
			<rb00>0</rb00>
			<fc00>0</fc00>
			<rc00>0</rc00>
		</d>
		<d i='imageformat'>
			<fb00>bw</fb00>
			<rb00>bw</rb00>
			<fc00>rgb_24</fc00>
			<rc00>rgb_24</rc00>
		</d>
		<d i='imageresolutionx'>
			<fb00>200_dpi</fb00>
			<rb00>200_dpi</rb00>
			<fc00>200_dpi</fc00>
			<rc00>200_dpi</rc00>
		</d>
	</database>
</profile>
