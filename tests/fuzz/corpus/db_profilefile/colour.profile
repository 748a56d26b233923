<profile>
	<header>
		<id><![CDATA[profileall-20240301090000000]]></id>
		<driverversion>01000000</driverversion>
		<group>profileall</group>
		<profileid>20240301090000000</profileid>
	</header>
	<database>
		<d i='contrast'>
			<fb00>10</fb00>
			<rb00>-60</rb00>
			<fc00>10</fc00>
			<rc00>99</rc00>
		</d>
		<d i='imageformat'>
			<fb00>bw</fb00>
			<fc00>rgb_24</fc00>
		</d>
		<d i='windowtag'>
			<enum>
				<v>frontcolor_00</v>
				<v>frontbitonal_00</v>
			</enum>
		</d>
		<d i='snaptosize'>
			<enum>
				<v>a4</v>
				<v>usletter</v>
			</enum>
		</d>
		<d i='adfunique'>
			<m>true</m>
		</d>
		<d><m>1</m></d>
	</database>
	<sorter><sortbarcode/></sorter>
</profile>
